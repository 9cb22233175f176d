#pragma once

// The banner's first line. The build step measures it too, since it is printed as one text run.
#define TITLE_FOR(target_name) "\n\nTarnvik kernel loader for " target_name "\n"
