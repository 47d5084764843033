// Letting the application's pending events run from inside a long action.
#pragma once

namespace pelomar {

// Lets pending events of the application run; does nothing while no application object exists
// (command-line tools and most tests).
void letPendingEventsRun();

}  // namespace pelomar
