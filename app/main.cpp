/*
 * Defines the program's entry point, which creates and runs a ferrox application.
 */
#include "app/ferrox.h"

wxIMPLEMENT_APP(ferrox);
