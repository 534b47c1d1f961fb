#!/usr/bin/env python3
"""Checks a printed browse window (a PostScript file) as ghostscript reads it.

    print_pages_check.py FILE.ps LINES.txt WIDTH HEIGHT

The pages (ghostscript's txtwrite device, with the position of every
character) must hold the lines of LINES.txt in order, each line left-aligned
at the same x, evenly spaced, as many to a page as the page holds (every page
but the last full, no room for another line inside the page's margins), on
paper of WIDTH x HEIGHT points. Prints what differs; exit status 1 then.
"""
import html
import math
import re
import subprocess
import sys


def pages_of(path):
    xml = subprocess.run(
        ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite",
         "-dTextFormat=0", "-o", "-", path],
        check=True, capture_output=True, text=True).stdout
    pages = []
    for page in xml.split("<page>")[1:]:
        lines = {}  # baseline -> [(x, text)]
        for span in re.finditer(r'<span bbox="(\S+) (\S+) \S+ \S+"[^>]*>(.*?)</span>', page,
                                re.S):
            text = "".join(html.unescape(c) for c in re.findall(r' c="([^"]*)"', span.group(3)))
            lines.setdefault(float(span.group(2)), []).append((float(span.group(1)), text))
        page_lines = []
        for y in sorted(lines):
            parts = sorted(lines[y])
            page_lines.append((parts[0][0], y, "".join(t for _, t in parts)))
        pages.append(page_lines)
    return pages


def main():
    path, expected_path, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    expected = open(expected_path).read().splitlines()
    problems = []
    size = re.search(rb"PageSize\[(\d+) (\d+)\]", open(path, "rb").read())
    if not size or (int(size.group(1)), int(size.group(2))) != (width, height):
        problems.append("paper is %s, not %dx%d" % (size and size.groups(), width, height))
    pages = pages_of(path)
    printed = [text for page in pages for _, _, text in page]
    if printed != expected:
        for i, (got, want) in enumerate(zip(printed, expected)):
            if got != want:
                problems.append("line %d is %r, not %r" % (i + 1, got, want))
                break
        problems.append("%d lines printed, %d expected" % (len(printed), len(expected)))
    if not pages or not pages[0]:
        problems.append("no page holds text")
    else:
        per_page = len(pages[0])
        if len(pages) != math.ceil(len(expected) / per_page):
            problems.append("%d pages of %d lines for %d lines" %
                            (len(pages), per_page, len(expected)))
        for number, page in enumerate(pages, 1):
            if number < len(pages) and len(page) != per_page:
                problems.append("page %d holds %d lines, page 1 %d" % (number, len(page), per_page))
        xs = {round(x) for page in pages for x, _, _ in page}
        if len(xs) != 1 or not 0 < xs.pop() < width / 10:
            problems.append("lines do not start at one x near the left edge")
        first = pages[0]
        spacing = (first[-1][1] - first[0][1]) / max(1, len(first) - 1)
        for page in pages:
            for (_, y0, _), (_, y1, _) in zip(page, page[1:]):
                if abs((y1 - y0) - spacing) > 0.6:
                    problems.append("uneven line spacing %.1f (%.1f)" % (y1 - y0, spacing))
                    break
        # Margins are at most half an inch: a full page leaves no room for
        # another line inside them, and every line stands on the page.
        top, bottom = first[0][1], first[-1][1]
        if not spacing <= top <= 36 + spacing:
            problems.append("first baseline at %.1f, line spacing %.1f" % (top, spacing))
        if len(pages) > 1 and not (height - 36 < bottom + spacing and bottom <= height):
            problems.append("page 1 ends at %.1f with room for more lines" % bottom)
    for problem in problems:
        print("print check:", problem)
    if not problems:
        print("print check: %d lines on %d pages of %d" % (len(printed), len(pages), len(pages[0])))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
