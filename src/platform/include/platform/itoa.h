// Decimal (or any base 2 to 36) conversion of an integer, which the host C library lacks.
#pragma once

char* itoa(int value, char* string, int radix);
