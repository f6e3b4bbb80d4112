// The program: it works in the folder it is started in.

#include "app/pelora.h"

int main(int argc, char** argv)
{
    return programMain(argc, argv);
}
