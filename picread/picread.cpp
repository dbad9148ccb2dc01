#include "picread.h"
