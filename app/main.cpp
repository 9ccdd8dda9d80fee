// The program vkt1: the start-up lives in the app library.
#include "app/inicio.h"

int main(int argc, char* argv[]) { return VKT1_Main(argc, argv); }
