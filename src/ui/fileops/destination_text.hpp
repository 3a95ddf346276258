#pragma once
// Destination issues worded in the interface language (context "DestinationIssue"). Pages never
// read an issue's English sentence: they word it again by its code and values here.

#include <QString>
#include <exception>
#include <optional>

#include "domain/fileops/destination.hpp"

namespace corvane::ui::fileops {

// An issue worded by its code: the translated template filled with the issue's values ("no_space"
// shows both values as sizes). An unknown code, a value the template needs but the issue lacks,
// or a malformed translation gives the issue's English text.
QString describe(const destination::Issue& issue);
// An issue as above, a plain text as it is.
QString describe(const destination::Reason& reason);
// An error carrying an issue (the destination errors, the duplicate cleanup's copy-unconfirmed
// error) is worded by it; any other error gives its own message.
QString describe(const std::exception& error);
// The same for a caught error; absent gives the empty text.
QString describe(std::exception_ptr error);
QString describe(const std::optional<destination::Reason>& reason);

}  // namespace corvane::ui::fileops
