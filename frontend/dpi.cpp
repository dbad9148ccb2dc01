#include "gyrexrollgui.h"
