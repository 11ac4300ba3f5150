#include "framework/params/Parameter.h"
