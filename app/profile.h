// What the program entry needs from the profile callback.
#ifndef PROFILES_PROFILE_H
#define PROFILES_PROFILE_H

#include <stddef.h>
#include <stdint.h>

#include "xmlmin.h"

// The item callback: collects name, age and country from user and param tags
// and prints one line whenever a user element closes. Always returns 0.
int32_t processXML(XMLmin *record);

// From now on lines collect in buffer, which holds size bytes, and go to
// standard output whenever the next one might not fit and at flushProfiles.
// Until then, or with a buffer too small for the longest line, each line is
// written as it is made.
void collectProfiles(char *buffer, size_t size);

// Writes the lines collected so far.
void flushProfiles();

// The errno of the first line that could not be written to standard output,
// or 0 while every line went out. Once a write has failed no further line is
// attempted, so the output ends where the failure happened.
int profileWriteError();

#endif
