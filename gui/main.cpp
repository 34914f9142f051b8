#include "gui/ferrox.h"

wxIMPLEMENT_APP(ferrox);
