// What the program entry needs from the profile callback.
#ifndef PROFILES_PROFILE_H
#define PROFILES_PROFILE_H

#include <stdint.h>

#include "xmlmin.h"

// The item callback: collects name, age and country from user and param tags
// and prints one line whenever a user element closes. Always returns 0.
int32_t processXML(XMLmin *record);

// The errno of the first line that could not be written to standard output,
// or 0 while every line went out. Once a write has failed no further line is
// attempted, so the output ends where the failure happened.
int profileWriteError();

#endif
