#include "support/codes.h"
