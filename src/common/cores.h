#ifndef VANDRI_COMMON_CORES_H
#define VANDRI_COMMON_CORES_H

/// The cores this process may run on: its CPU affinity (as taskset or a
/// container sets it), else the hardware's threads; at least 1.
int availableCores();

#endif
