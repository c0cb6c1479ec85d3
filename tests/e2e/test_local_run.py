#!/usr/bin/python3
"""A local sysop run on the sample data, read from the sysop's terminal."""
from doorlib import Door, arguments, check, run_cases

BINARY, DATA = arguments()


def local_run_reaches_the_menu_and_returns_to_dos():
    with Door(BINARY, DATA, ["LOCAL"]) as door:
        door.wait_for(r"Vinylorn.*1\.0")
        door.wait_for(r"The Artists, Songs and Names listed in this database are copyrighted")
        door.wait_for(r"PD files\.")
        door.wait_for(r"Press \(ENTER\) to Continue", row=23)
        door.wait_for(r"SysOp", row=24)
        door.send("\r")
        door.wait_gone(r"The Artists, Songs")
        door.wait_for(r"Press \(ENTER\) to Continue", row=23)
        door.send("\r")
        door.wait_for(r"Other Commands -.*\[Q\]uit to BBS or \[A\]dd to Database :", row=23)
        door.send("Q")
        door.wait_for(r"Returning you to DOS")
        status = door.wait_exit()
        check(status == 0, f"exit status {status}, not 0", door.terminal)
        check(not door.exists("HNGWAY.ERR"), "a local run logged a failure")


run_cases([local_run_reaches_the_menu_and_returns_to_dos])
