// SPDX-License-Identifier: Apache-2.0
#include "gui/ferrox.h"

wxIMPLEMENT_APP(ferrox);
