// The window's key events.
#include "ofEvents.h"

ofCoreEvents& coreEvents() {
    // Built on first use, so listeners may register from static constructors.
    static ofCoreEvents events;
    return events;
}
