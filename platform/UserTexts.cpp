/*
 * Builds the message around the profile name as given.
 */
#include "platform/UserTexts.h"

std::string UnreadableProfileText(const std::string& name)
{
    return "The profile '" + name + "' could not be read. Please choose another profile.";
}
