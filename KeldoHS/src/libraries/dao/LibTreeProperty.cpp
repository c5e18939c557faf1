#include "libraries/dao/LibTreeProperty.h"

void LibTreeProperty::RemoveStaleDtoPropertiesOf(size_t) {}
