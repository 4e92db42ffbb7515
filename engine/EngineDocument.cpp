#include "EngineDocument.h"
