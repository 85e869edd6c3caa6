/*
 * Holds the shared float-to-half table; constinit rejects any runtime initialisation.
 */
#include "Runtime/math/FloatToHalfTables.h"

constinit const FloatToHalfTables kFloatToHalfTables;
