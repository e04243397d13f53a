/*
 * Holds the module's one clipboard record and unpacks its local vectors into channel order.
 */
#include "commands/VectorMemory.h"

VectorMemoryRecord VectorMemory;

void LocalVectorValues(const VectorMemoryRecord& memory, int firstChannel, double out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = firstChannel == 0 ? memory.position[i] : firstChannel == 3 ? memory.rotation[i] : memory.scale[i];
}
