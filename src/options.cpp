// Command-line options of the door.
