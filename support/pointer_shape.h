// The window's pointer, as every command sets it.
#pragma once

namespace pelomar {

// The values are the pointer codes the window's commands have always used, so a stored or
// logged code keeps its meaning.
enum class PointerShape {
    Default = 0,
    Busy = 11,
    // The hand loaded from the program folder's cursor file.
    Hand = 99,
};

}  // namespace pelomar
