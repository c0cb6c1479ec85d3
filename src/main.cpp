// Entry point: builds the platform objects from the command line and runs
// the door. (Being filled in.)
int main() { return 0; }
