// tabulon: lays photos out in a grid on printable pages.
#include "app/startup.h"

int main(int argc, char** argv) { return tabulon::run_tabulon(argc, argv); }
