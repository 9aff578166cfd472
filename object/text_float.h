// Text to 32-bit float for the model loader: the correctly rounded value of a number item, by
// integer arithmetic alone, so that every host gets the same bits. It knows nothing of signs,
// white space or files, and never reads outside the item it is given.
#pragma once

// [first, last) is an unsigned number item, whole, as the "%f" scanner delimits it:
//   decimal (hex false): digits, optionally a point and more digits, at least one digit in all;
//     then optionally e or E, an optional sign and at least one decimal digit.
//   hexadecimal (hex true): what follows the 0x prefix: hexadecimal digits, optionally a point
//     and more of them, at least one in all; then optionally p or P (a power of two), an
//     optional sign and at least one decimal digit.
// Any number of digits and any exponent are read exactly. Stores the float nearest to the
// item's value, ties to the even one, and returns true: from halfway between the largest
// float and 2^128 up that is +infinity, below the smallest normal a subnormal or zero, as
// strtof gives them in the "C" locale. Returns false, leaving value as it was, when the item
// is not of that form.
bool text_to_float(const char* first, const char* last, bool hex, float& value);
