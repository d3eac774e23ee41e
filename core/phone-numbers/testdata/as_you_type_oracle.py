#!/usr/bin/python3
"""Prints, one JSON object a line, what python3-phonenumbers' AsYouTypeFormatter
shows after every character of each region's example numbers (fixed line and
mobile) typed three ways: national form in the region, "+" with the calling
code in the region, and with the US international prefix 011 from the US.
Each line: {"region": default region, "text": typed, "steps": [outputs]}.
With --text REGION TEXT it prints that one line only."""
import json
import sys

import phonenumbers
from phonenumbers import PhoneNumberFormat, PhoneNumberType


def steps(region, text):
    formatter = phonenumbers.AsYouTypeFormatter(region)
    return [formatter.input_digit(c) for c in text]


def line(region, text):
    print(json.dumps({"region": region, "text": text, "steps": steps(region, text)}, ensure_ascii=False))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--text":
        line(sys.argv[2], sys.argv[3])
        return
    for region in sorted(phonenumbers.SUPPORTED_REGIONS):
        for kind in (PhoneNumberType.FIXED_LINE, PhoneNumberType.MOBILE):
            number = phonenumbers.example_number_for_type(region, kind)
            if number is None:
                continue
            national = phonenumbers.normalize_digits_only(
                phonenumbers.format_number(number, PhoneNumberFormat.NATIONAL))
            significant = phonenumbers.national_significant_number(number)
            line(region, national)
            line(region, "+%d%s" % (number.country_code, significant))
            line("US", "011%d%s" % (number.country_code, significant))


if __name__ == "__main__":
    main()
