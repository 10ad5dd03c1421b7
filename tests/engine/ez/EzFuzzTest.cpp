#include "EzTestSupport.h"
