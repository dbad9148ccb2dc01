#include "gyrexicon.h"
