#!/usr/bin/python3
"""Writes the phone metadata document of core/phone-numbers from Debian's
python3-phonenumbers (the library's own data; see phone_metadata.NOTICE).

Usage: generate_metadata.py OUTPUT.json     (CI runs it again and compares)

One object, one row per line: "source", "regions" (ascending by region code:
region, dial code and the input mask of the country picker) and "countries"
(ascending by calling code: prefixes and the national and international
formatting rules). The mask is the region's fixed-line example number in
national format with every digit turned into "0" and every run of other
characters into one "-"; runs at either end are dropped.
"""
import json
import re
import sys

import phonenumbers
from phonenumbers import PhoneMetadata, PhoneNumberFormat, PhoneNumberType


def mask(region):
    example = phonenumbers.example_number_for_type(region, PhoneNumberType.FIXED_LINE)
    if example is None:
        return ""
    text = phonenumbers.format_number(example, PhoneNumberFormat.NATIONAL)
    text = re.sub(r"[0-9]", "0", text)
    text = re.sub(r"[^0]+", "-", text)
    return text.strip("-")


def format_row(rule):
    return {
        "pattern": rule.pattern,
        "format": rule.format,
        "leading_digits": list(rule.leading_digits_pattern or []),
        "national_prefix_formatting_rule": rule.national_prefix_formatting_rule,
        "national_prefix_optional_when_formatting": bool(rule.national_prefix_optional_when_formatting),
        "has_carrier_code_formatting_rule": rule.domestic_carrier_code_formatting_rule is not None,
    }


def country_metadata(code):
    regions = phonenumbers.COUNTRY_CODE_TO_REGION_CODE[code]
    if regions[0] == "001":
        return PhoneMetadata.metadata_for_nongeo_region(code)
    return PhoneMetadata.metadata_for_region(regions[0])


def main():
    out = sys.argv[1]
    regions = []
    for region in sorted(phonenumbers.SUPPORTED_REGIONS):
        code = phonenumbers.country_code_for_region(region)
        regions.append({"region": region, "dial_code": "+%d" % code, "placeholder": mask(region)})
    countries = []
    for code in sorted(phonenumbers.COUNTRY_CODE_TO_REGION_CODE):
        meta = country_metadata(code)
        countries.append({
            "country_code": code,
            "international_prefix": meta.international_prefix,
            "national_prefix_for_parsing": meta.national_prefix_for_parsing,
            "formats": [format_row(r) for r in meta.number_format],
            "intl_formats": [format_row(r) for r in meta.intl_number_format],
        })
    dump = lambda value: json.dumps(value, ensure_ascii=False, separators=(",", ":"))
    lines = ['{"source":' + dump({"library": "phonenumbers", "version": phonenumbers.__version__}) + ","]
    lines.append('"regions":[')
    lines.append(",\n".join(dump(r) for r in regions))
    lines.append('],"countries":[')
    lines.append(",\n".join(dump(c) for c in countries))
    lines.append("]}")
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
