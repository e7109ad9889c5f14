// A header of the adapter layer that reaches up into the front end: the layer check refuses it.
#include "flash/frontend/parser.h"
