#pragma once
// Whether a print queue is for the printer model an update is made for: its
// driver's make and model holds the model key, ASCII letters compared without
// case and every other byte as it is (names in any encoding compare byte by
// byte). An empty key matches every queue.

#include <string>

bool DriverMatchesModelKey(const std::string& driverName, const std::string& modelKey);
