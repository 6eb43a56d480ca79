#include "host/library/Library.h"
