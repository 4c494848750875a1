#include "commandtest.h"
