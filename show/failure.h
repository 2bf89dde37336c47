// What the user is told of the run's failure, all of it derived from the one value the
// failing layer made (lowlevel/failure.h): the console line stays the show's own; beside
// it a note on stderr names the data file, what is wrong with it and the folders looked
// in; the message box and the page say both.
#pragma once

#include <string>

#include "lowlevel/failure.h"

// The data file's name as the show opens it; "" for DataFile::None.
const char* DataFileName(DataFile file);

// What is wrong with the failure's data file, in the same words whichever reader failed
// ("not found", "shorter than it should be (damaged)", ...); "" when it is about no file.
std::string FailureProblem(const ShowFailure& failure);

// The note on stderr: "lumbo: FILE: PROBLEM (looked in: A, B)" for a data file, the
// refusal's or the unexpected failure's own line, else "".
std::string FailureNote(const ShowFailure& failure);

// The message box's text: the console line, a blank line, the note (either alone when the
// other is empty); "" when nothing failed.
std::string FailureMessage(const ShowFailure& failure);

// Writes the note of the run's failure on stderr, once the way out has run.
void ReportRunFailure();
