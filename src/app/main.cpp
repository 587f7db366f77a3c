// Program entry: the program's run (ui/main/programm.h) - application object, keys of the
// encrypted files, main window, the end the system asks for. The main window runs the
// start-up itself once it is on screen.
#include "ui/main/programm.h"

int main(int argc, char** argv)
{
    return wlq::RunWLQ(argc, argv);
}
