/* A C program calling the SDK library: the header compiles as C and the library answers a C caller.
   Prints the table status and the serial number of the instrument the bench attaches. */
#include "VistraTrax.h"

#include <stdio.h>

int main(void)
{
    const int status = getTableStatus();
    const char* serialNumber = getOption("SerialNumber");
    printf("getTableStatus %d SerialNumber %s\n", status, serialNumber);
    return 0;
}
