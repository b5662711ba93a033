#pragma once
// The bubble's page costs a web view (and on some systems a process of its own), so it
// is made only while quick paste can open the bubble: available on this system and not
// turned off. Called at start and after every applied settings change.
#include "app/app.h"
#include "larkspan/settings.h"

namespace larkspan::desktop {

void keep_bubble_page(App& app, const Settings& effective);

}  // namespace larkspan::desktop
