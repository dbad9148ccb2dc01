#include "gyrexroll.h"
