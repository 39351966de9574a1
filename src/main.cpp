// qvpro: the desktop program.
#include "app/shell/startup.h"

int main(int argc, char** argv) { return qv::app::RunDesktop(argc, argv); }
