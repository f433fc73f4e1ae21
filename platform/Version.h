#pragma once

// The version of this build of Kestrin, as the project names it ("1.0.2"): shown by the
// programs and written into the records of what a run did.
const char* KestrinVersion();
