#pragma once
// The life of a recording stand-in object: its construction and destruction are recorded in the
// call journal as "<CLASS>::<CLASS>" and "<CLASS>::~<CLASS>" (with the constructor's arguments),
// so a test sees in which order a run made and released its objects.
#include <string>

class STAND_IN_LIFETIME {
public:
    explicit STAND_IN_LIFETIME(std::string class_name, std::string arguments = {});
    ~STAND_IN_LIFETIME();
    STAND_IN_LIFETIME(const STAND_IN_LIFETIME&) = delete;
    STAND_IN_LIFETIME& operator=(const STAND_IN_LIFETIME&) = delete;

private:
    std::string m_class_name;
};
