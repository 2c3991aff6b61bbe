#!/usr/bin/env python3
"""Writes the SGML sources of the sample collection into a directory.

    gen.py OUTDIR

The books describe the T-40, a portable field spectrometer that exists
only in these pages, and the reader itself:

  manual     the T-40 operator's manual (nested sections, every table
             model, footnotes, figures, equations, notes, launch elements)
  reference  the T-40 command and parameter reference
  notes      application notes: measurement procedures by sample type
  guide      a user's guide to reading books with orvex

The text is made from tables of facts and sentence patterns with a fixed
seed, so every run writes the same bytes. Equations are written as small
DVI files beside the sources.
"""
import os
import random
import struct
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else "."
DOCTYPE = '<!DOCTYPE book PUBLIC "-//ORVEX//DTD Sample Book//EN"'


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;")


class Writer:
    """Collects one book's markup; ids are unique within a book."""

    def __init__(self, name, seed):
        self.name = name
        self.rnd = random.Random(seed)
        self.parts = []
        self.ids = []
        self.count = 0

    def w(self, text):
        self.parts.append(text)

    def newid(self, stem):
        self.count += 1
        ident = "%s-%d" % (stem, self.count)
        self.ids.append(ident)
        return ident

    def pick(self, seq):
        return seq[self.rnd.randrange(len(seq))]

    def text(self):
        return "".join(self.parts)


# ---------------------------------------------------------------- facts

COMPONENTS = [
    ("optical head", "collects light from the sample through a sapphire window",
     "Wipe the window with a lint-free cloth before each series of readings."),
    ("grating module", "disperses the collected light across the detector",
     "The module is sealed at the factory and needs no adjustment."),
    ("detector array", "converts the dispersed light into 2048 charge readings",
     "Keep the array within its cooling range, or dark noise rises quickly."),
    ("thermal controller", "holds the detector at its working temperature",
     "A blinking amber lamp means the controller has not yet settled."),
    ("reference lamp", "provides a known spectrum for wavelength checks",
     "Replace the lamp after about 1500 hours of burning time."),
    ("shutter", "closes the light path for dark readings",
     "A shutter that sticks shows as a flat line in the dark frame."),
    ("battery pack", "supplies the instrument for up to nine hours",
     "Charge the pack fully before storing the instrument for a month or more."),
    ("keypad", "offers twelve keys and a four-way selector",
     "Keys respond even with gloves, provided the gloves are dry."),
    ("display", "shows spectra, menus and status lines",
     "In bright sunlight, raise the contrast rather than the backlight."),
    ("memory card", "stores readings, settings and calibration records",
     "Format new cards in the instrument, not on a computer."),
    ("serial port", "connects the instrument to a terminal or a computer",
     "Use a shielded cable of no more than three metres."),
    ("probe cable", "carries light from a remote probe to the optical head",
     "Never bend the cable tighter than a radius of 40 millimetres."),
    ("tripod mount", "holds the instrument steady during long exposures",
     "Tighten the mount by hand only; tools damage the thread."),
    ("sample cup", "holds liquids and powders in front of the window",
     "Fill the cup to the marked line so that the path length stays constant."),
    ("trigger grip", "starts a reading with one hand",
     "The grip can be locked out for bench work."),
]

QUANTITIES = [
    ("exposure time", "ms", 1, 60000, 100,
     "Longer exposures gather more light but also more dark current."),
    ("averaging count", "readings", 1, 999, 8,
     "Each doubling of the count lowers random noise by about a third."),
    ("smoothing width", "pixels", 0, 25, 3,
     "Wide smoothing hides noise and narrow peaks alike."),
    ("detector temperature", "&deg;C", -20, 25, -10,
     "Lower temperatures reduce dark noise at the cost of battery time."),
    ("wavelength start", "nm", 200, 1100, 350,
     "Readings below the start are not stored."),
    ("wavelength end", "nm", 200, 1100, 950,
     "The end must lie at least 20 nm above the start."),
    ("dark interval", "minutes", 0, 120, 15,
     "A new dark frame is taken when the interval has passed."),
    ("lamp warm-up", "seconds", 0, 600, 90,
     "Readings taken before warm-up ends are marked as provisional."),
    ("gain", "steps", 1, 8, 2,
     "High gain suits dim samples; bright samples saturate at it."),
    ("trigger delay", "ms", 0, 5000, 0,
     "A delay lets the instrument settle after the grip is pressed."),
    ("baud rate", "bits per second", 1200, 115200, 9600,
     "Both ends of the serial line must use the same rate."),
    ("auto-off time", "minutes", 0, 240, 30,
     "Zero keeps the instrument on until it is switched off."),
    ("reference interval", "hours", 1, 72, 8,
     "The instrument asks for a reference reading when the interval has passed."),
    ("saturation limit", "percent", 50, 100, 92,
     "Pixels above the limit are flagged in the stored reading."),
    ("backlight level", "steps", 0, 10, 6,
     "Each step above six costs about ten minutes of battery time."),
    ("probe length", "metres", 1, 10, 2,
     "The instrument corrects the throughput for the length of the probe cable."),
    ("window offset", "counts", 0, 500, 40,
     "The offset removes the small signal that the window itself reflects."),
    ("cooling limit", "percent", 20, 100, 80,
     "The controller never drives the cooler harder than the limit."),
    ("storage format", "version", 1, 3, 3,
     "Older computer programs may only read the first version of the format."),
    ("lamp current", "mA", 50, 400, 250,
     "A lower current lengthens the life of the lamp and weakens its light."),
]

AREAS = ["OPTICS", "ACQUIRE", "PROCESS", "STORE", "DISPLAY", "PORT", "POWER", "CAL",
         "LAMP", "TRIGGER", "SYSTEM", "PROBE"]

VERBS = [("SET", "sets"), ("GET", "reports"), ("RESET", "restores the factory value of"),
         ("LOCK", "protects"), ("SHOW", "displays")]

SAMPLES = [
    ("river water", "liquid", "turbidity scatters light strongly below 450 nm"),
    ("olive oil", "liquid", "chlorophyll gives a clear band near 670 nm"),
    ("wheat flour", "powder", "moisture shows as a broad feature near 970 nm"),
    ("painted steel", "surface", "gloss varies with the viewing angle"),
    ("leaf tissue", "surface", "the red edge lies between 690 and 740 nm"),
    ("mineral sand", "powder", "iron oxides absorb in the blue and near 900 nm"),
    ("wine", "liquid", "colour depth changes with age and grape"),
    ("printed paper", "surface", "optical brighteners fluoresce under the lamp"),
    ("plastic film", "surface", "thin films show interference fringes"),
    ("milk", "liquid", "fat globules scatter evenly across the range"),
    ("coffee beans", "solid", "roast degree shifts the whole spectrum"),
    ("glass filter", "solid", "the edge position is the quantity of interest"),
    ("soil core", "solid", "organic matter darkens the visible range"),
    ("cotton fabric", "surface", "dyes give narrow bands over a flat base"),
    ("honey", "liquid", "sugars absorb weakly in the near infrared"),
    ("concrete", "surface", "the surface must be dry for repeatable readings"),
]

OPENERS = [
    "In daily use,", "As a rule,", "For most samples,", "In the field,", "On the bench,",
    "When in doubt,", "After a firmware update,", "Before a long series,",
    "At low temperatures,", "With a remote probe,",
]

ADVICE = [
    "note the setting in the logbook so that later readings can be compared",
    "take a fresh dark reading first",
    "check the status line for warnings before you go on",
    "keep the sample at a constant distance from the window",
    "let the instrument settle for a minute",
    "store the settings as a profile so that they can be recalled later",
    "repeat the reading at least three times and compare the results",
    "shade the sample from direct sunlight",
    "make sure the battery holds at least a quarter of its charge",
    "confirm that the reference reading is less than a day old",
    "clean the window and the sample cup",
    "fit the light shield over the optical head",
    "switch the backlight down to save power",
    "wait until the amber lamp stops blinking",
    "write the sample number into the reading's comment field",
]

CONSEQUENCES = [
    "Readings taken this way can be compared across days and instruments.",
    "This keeps the noise level within the figures given in the technical data.",
    "The instrument then marks the reading as valid in its record.",
    "Skipping this step is the most common cause of drifting results.",
    "The same applies when a remote probe is fitted.",
    "The status line confirms the change within a second.",
    "Nothing else needs to be changed.",
    "The setting survives switching off and on.",
    "The logbook on the memory card records the change with the time of day.",
    "Readings made before the change keep the value they were made with.",
    "A reading that breaks this rule is marked with a question mark on the display.",
    "Service staff can tell from the stored record whether the step was taken.",
]


def sentence(wr, subject):
    return "%s %s %s. %s" % (wr.pick(OPENERS), subject, wr.pick(ADVICE), wr.pick(CONSEQUENCES))


def para(wr, *sentences):
    wr.w("<para>%s</para>\n" % " ".join(s for s in sentences if s))


# ------------------------------------------------------------ tables

def table_aap(wr, title, header, rows):
    wr.w("<tbl><title>%s</title><tby>\n" % title)
    for r in [header] + rows:
        wr.w("<row>" + "".join("<c>%s</c>" % c for c in r) + "</row>\n")
    wr.w("</tby></tbl>\n")


def table_arbor(wr, title, widths, rows):
    wr.w('<table ncols=%d cwl="%s"><title>%s</title>\n' % (len(widths), ":".join(map(str, widths)), title))
    for r in rows:
        wr.w("<tablerow>" + "".join("<tablecell>%s</tablecell>" % c for c in r) + "</tablerow>\n")
    wr.w("</table>\n")


def table_cals(wr, title, widths, header, rows, span=None):
    n = len(widths)
    wr.w('<table frame=all><title>%s</title><tgroup cols=%d>\n' % (title, n))
    for i, width in enumerate(widths, 1):
        wr.w('<colspec colnum=%d colname=c%d colwidth="%s" align=%s>\n'
             % (i, i, width, "left" if i == 1 else "center"))
    if span:
        wr.w('<spanspec spanname=all namest=c1 nameend=c%d align=center>\n' % n)
    wr.w("<thead><row>" + "".join("<entry>%s</entry>" % h for h in header) + "</row></thead>\n<tbody>\n")
    for r in rows:
        wr.w("<row>" + "".join("<entry>%s</entry>" % c for c in r) + "</row>\n")
    if span:
        wr.w("<row><entry spanname=all>%s</entry></row>\n" % span)
    wr.w("</tbody></tgroup></table>\n")


def table_sq(wr, title, widths, rows):
    wr.w('<tblbody tblwd=%d tblunits=points><title>%s</title><tblcdefs halign=left>\n' % (sum(widths), title))
    for width in widths:
        wr.w("<tblcdef colwd=%d>\n" % width)
    wr.w("</tblcdefs><tblrows>\n")
    for r in rows:
        wr.w("<tblrow>" + "".join("<tblcell>%s</tblcell>" % c for c in r) + "</tblrow>\n")
    wr.w("</tblrows></tblbody>\n")


# ----------------------------------------------------------- the manual

def param_name(q):
    return q[0].replace(" ", "-").upper()


def reference_id(area, q):
    return "par-%s-%s" % (area.lower(), q[0].replace(" ", "-"))


# Figures of the manual by chapter; the build draws them (figures.sh).
FIGURES = {
    2: ("label.pbm", "The warning label on the battery cover"),
    3: ("panel.gif", "The side panel with its connectors"),
    4: ("ramp.pgm", "The contrast test pattern of the display"),
    7: ("dial.gif", "The calibration dial"),
}


def manual():
    wr = Writer("manual", 40)
    wr.w(DOCTYPE + " [\n"
         '<!ENTITY eq-signal SYSTEM "signal.dvi" NDATA dvi>\n'
         '<!ENTITY eq-noise SYSTEM "noise.dvi" NDATA dvi>\n'
         "]>\n")
    wr.w('<book id=manual>\n<title>T-40 Field Spectrometer</title>\n<subtitle>Operator\'s manual</subtitle>\n')
    wr.w("<para>This manual explains how to set up, use, calibrate and look after the T-40 "
         "field spectrometer. The <link book=reference target=ref-intro>command and parameter "
         "reference</link> lists every setting in detail, and the <link book=notes "
         "target=notes-intro>application notes</link> give procedures for common samples.</para>\n")
    wr.w('<figure id=fig-front><title>The T-40 seen from the front</title><graphic file="front.gif"></figure>\n')
    chapter_titles = ["Getting started", "Safety", "The parts of the instrument", "Controls and display",
                      "Taking readings", "Settings", "Calibration", "Working with data",
                      "Remote operation", "Care and maintenance", "Troubleshooting", "Technical data"]
    for ci, ctitle in enumerate(chapter_titles, 1):
        wr.w("<section id=ch-%d><title>%s</title>\n" % (ci, ctitle))
        para(wr, "This chapter covers %s." % ctitle.lower(),
             "Read it through once before you use the instrument for the first time;"
             " later you can return to single sections as the need arises.")
        if ci == 1:
            wr.w("<para>A quick tour of the controls is available as a note "
                 '<note file="quicktour.txt" title="Quick tour">quick tour</note>, and the demonstration '
                 'program can be started from here: <launch cmd="xclock -digital">start the clock</launch>.'
                 "</para>\n")
        if ci == 5:
            wr.w("<para>The signal that the instrument reports for each pixel is "
                 '<equation tex="S = (R - D) / (W - D)">&eq-signal;</equation>, where R is the raw count, '
                 "D the dark count and W the count of the white reference. Its noise falls with the "
                 'averaging count N as <equation tex="\\sigma_N = \\sigma_1 / \\sqrt{N}">&eq-noise;</equation>.'
                 "</para>\n")
        if ci in FIGURES:
            file, title = FIGURES[ci]
            wr.w('<figure id=fig-%d><title>%s</title><graphic file="%s"></figure>\n' % (ci, title, file))
        if ci == 12:
            manual_tables(wr)
        for si, comp in enumerate(COMPONENTS[(ci * 3) % len(COMPONENTS):] + COMPONENTS[:(ci * 3) % len(COMPONENTS)], 1):
            if si > 12:
                break
            manual_section(wr, ci, si, comp, 2)
        wr.w("</section>\n")
    wr.w("</book>\n")
    return wr


def manual_section(wr, ci, si, comp, depth):
    name, does, care = comp
    ident = wr.newid("sec-%d-%d" % (ci, si))
    wr.w("<section id=%s><title>The %s%s</title>\n" % (ident, name, "" if depth == 2 else " in detail"))
    para(wr, "The %s %s." % (name, does), care, sentence(wr, "for the %s," % name))
    q = wr.pick(QUANTITIES)
    area = wr.pick(AREAS)
    wr.w("<para>The %s depends on the setting <code>%s</code>. It accepts values from %d to %d %s, "
         "and its factory value is %d %s. %s See <link book=reference target=%s>%s %s</link> "
         "in the reference.<footnote><para>The limits apply to firmware 2.4 and later; older "
         "firmware accepts a narrower range.</para></footnote></para>\n"
         % (name, param_name(q), q[2], q[3], q[1], q[4], q[1], q[5], reference_id(area, q), area,
            param_name(q)))
    wr.w("<list type=%s>\n" % ("number" if si % 2 else "bullet"))
    for k in range(3 + si % 3):
        wr.w("<item><para>%s</para></item>\n" % sentence(wr, "when you use the %s," % name))
    wr.w("</list>\n")
    if si % 3 == 0:
        wr.w("<example>&gt; %s %s %d\nOK %s=%d\n</example>\n" % ("SET", param_name(q), q[4], param_name(q), q[4]))
    if si > 1 and wr.ids:
        target = wr.ids[-2] if len(wr.ids) > 1 else wr.ids[-1]
        para(wr, "Compare the %s with the part described in <xref target=%s>an earlier section</xref>." % (name, target),
             wr.pick(CONSEQUENCES))
    for k in range(5):
        para(wr, sentence(wr, "with the %s," % name), sentence(wr, "for repeatable readings,"),
             sentence(wr, "if the %s was replaced," % name))
    if depth < 5 and (si + depth) % 2 == 0:
        manual_section(wr, ci, si + 1, comp, depth + 1)
    wr.w("</section>\n")


def manual_tables(wr):
    rows = [[q[0].capitalize(), "%d" % q[2], "%d" % q[3], "%d" % q[4], q[1]] for q in QUANTITIES]
    table_aap(wr, "Setting ranges", ["Setting", "Lowest", "Highest", "Default", "Unit"], rows)
    table_arbor(wr, "Parts and their service intervals", [3, 5, 2],
                [[c[0].capitalize(), c[2], "%d months" % (6 + 6 * (i % 4))] for i, c in enumerate(COMPONENTS)])
    table_cals(wr, "Optical performance", ["2*", "1*", "1*", "1*"], ["Range", "Resolution", "Stray light", "Accuracy"],
               [["%d to %d nm" % (lo, lo + 150), "%.1f nm" % (1.5 + k * 0.3), "&lt; 0.%d %%" % (k + 1),
                 "&plusmn; 0.%d nm" % (k + 2)] for k, lo in enumerate(range(350, 1000, 150))],
               span="All figures measured at 20 &deg;C after warm-up")
    table_cals(wr, "Dimensions", ["1.5in", "1in"], ["Item", "Value"],
               [["Width", "112 mm"], ["Height", "64 mm"], ["Depth", "230 mm"], ["Mass with battery", "1.4 kg"]])
    table_sq(wr, "Power", [120, 80, 80],
             [["Mode", "Current", "Battery time"], ["Idle", "180 mA", "14 h"], ["Measuring", "320 mA", "9 h"],
              ["Cooling at full load", "610 mA", "4 h"]])


# -------------------------------------------------------- the reference

def reference():
    wr = Writer("reference", 41)
    wr.w(DOCTYPE + ">\n<book id=reference>\n<title>T-40 Command and Parameter Reference</title>\n")
    wr.w("<section id=ref-intro><title>About this reference</title>\n")
    para(wr, "Every setting of the T-40 belongs to an area and is read and changed with a small set "
         "of commands, from the keypad or over the serial port.",
         "This reference describes each setting in turn, area by area. The "
         "<link book=manual target=ch-1>operator's manual</link> explains the instrument itself.")
    table_cals(wr, "Commands", ["1*", "4*"], ["Command", "Effect"],
               [[v, "%s the named setting" % d.capitalize()] for v, d in VERBS])
    wr.w("</section>\n")
    for area in AREAS:
        wr.w("<section id=area-%s><title>The %s area</title>\n" % (area.lower(), area))
        para(wr, "The settings of the %s area are listed below." % area,
             "They are kept on the memory card with every reading, so that each reading records how it was made.")
        for q in QUANTITIES:
            ident = reference_id(area, q)
            wr.w("<section id=%s><title>%s %s</title>\n" % (ident, area, param_name(q)))
            para(wr, "This setting controls the %s as far as the %s area is concerned." % (q[0], area), q[5],
                 "Values run from %d to %d %s; the factory value is %d." % (q[2], q[3], q[1], q[4]))
            for v, d in VERBS:
                wr.w("<para><code>%s %s %s</code> %s the %s.</para>\n"
                     % (v, area, param_name(q), d, q[0]))
            wr.w("<example>&gt; GET %s %s\n%s %s=%d\n</example>\n" % (area, param_name(q), area, param_name(q), q[4]))
            for k in range(8):
                para(wr, sentence(wr, "when you change the %s," % q[0]), sentence(wr, "after a change,"),
                     sentence(wr, "in the %s area," % area))
            wr.w("</section>\n")
        wr.w("</section>\n")
    wr.w("</book>\n")
    return wr


# ---------------------------------------------------- application notes

# What each of the four steps of an application note says, for a sample.
STEP_NOTES = [
    ["Keep %s in a clean, dry container until the reading.",
     "Bring %s to room temperature first.",
     "Present %s to the window in the sample cup or at the probe tip.",
     "Label each portion of %s so that readings and portions can be matched later."],
    ["The settings below suit %s; change one at a time when you adapt them.",
     "Store the settings for %s as a profile of their own.",
     "For %s, a longer exposure is better than a higher gain.",
     "Averaging helps with %s more than smoothing does."],
    ["Take a dark reading before each series on %s.",
     "Hold the instrument still while it reads %s.",
     "Take three readings of %s and keep all of them.",
     "Do not move %s between the reference and the reading."],
    ["Compare the spectrum of %s with the reference spectrum stored on the card.",
     "A reading of %s that differs from the others in its series should be repeated.",
     "Note the date and the instrument number with every result for %s.",
     "Export the readings of %s as text for further work on a computer."],
]


def notes():
    wr = Writer("notes", 42)
    wr.w(DOCTYPE + ">\n<book id=notes>\n<title>T-40 Application Notes</title>\n")
    wr.w("<section id=notes-intro><title>How to use these notes</title>\n")
    para(wr, "Each note describes one kind of sample: how to present it to the instrument, which "
         "settings suit it and what to look for in the spectrum.",
         "The settings are described in the <link book=reference target=ref-intro>reference</link>.")
    wr.w("</section>\n")
    for i, (sample, kind, feature) in enumerate(SAMPLES, 1):
        wr.w("<section id=note-%d><title>Measuring %s</title>\n" % (i, sample))
        for step, stitle in enumerate(["Preparing the sample", "Settings", "Taking the reading", "Reading the result"], 1):
            wr.w("<section id=note-%d-%d><title>%s</title>\n" % (i, step, stitle))
            para(wr, "With %s, which is a %s sample, %s." % (sample, kind, feature),
                 STEP_NOTES[step - 1][i % len(STEP_NOTES[step - 1])] % sample)
            for k in range(11):
                para(wr, sentence(wr, "for %s," % sample), sentence(wr, "with a %s sample," % kind),
                     wr.pick(STEP_NOTES[step - 1]) % sample)
            if step == 2:
                table_aap(wr, "Suggested settings for %s" % sample, ["Setting", "Value"],
                          [[q[0].capitalize(), "%d %s" % (q[4] + i % 3, q[1])] for q in QUANTITIES[:5]])
            wr.w("</section>\n")
        wr.w("</section>\n")
    wr.w("</book>\n")
    return wr


# ------------------------------------------------------- the user's guide

GUIDE = [
    ("The library window", "lists the books of every collection named in the configuration file",
     ["Choose a book and press Open, or double-click its line.",
      "The search field above the list runs a query over the collection index, where one exists.",
      "Books of several collections may be listed at once; each line names its collection."]),
    ("The full-text window", "shows one book: its table of contents on the left and the text on the right",
     ["Scroll the text with the scroll bar, the arrow keys or the space bar.",
      "Click an entry of the table of contents to show that part of the book.",
      "The window may be split, so that two places of one book are seen together."]),
    ("The table of contents", "lists the sections of a book, nested by level",
     ["Click the small triangle beside an entry to open or close the entries below it.",
      "After a query, the number of hits in each section stands beside its entry.",
      "In check mode, sections can be ticked for printing or export."]),
    ("Queries", "find words, phrases and elements anywhere in a book",
     ["Type words into the look-up panel and press Search.",
      "Words joined by and must all occur; words joined by or may occur.",
      "A phrase in double quotes must occur as written.",
      "The hits are highlighted in the text; the Next and Previous buttons step through them."]),
    ("Links", "lead to other places of the same book or of another book",
     ["Click a link to follow it.",
      "The Back command returns to where you were before the link.",
      "A link to another book opens that book when it is not open yet."]),
    ("Figures", "open in a window of their own",
     ["Click the figure's icon in the text.",
      "The figure window can zoom in and out and print the figure.",
      "Drag a rectangle in view mode to open a further window onto that part."]),
    ("Notes and footnotes", "hold text beside the main text",
     ["A footnote opens in a small window when its mark is clicked.",
      "A note opens in an editor window; it can be changed when you own it."]),
    ("Annotations", "are your own bookmarks, links and notes on a book",
     ["Select a place and choose Bookmark from the Annotate menu.",
      "Annotations are kept in your private directory, or in the public one to share them.",
      "The annotation list window lists, filters and exports them."]),
    ("History", "records the places you visit",
     ["The history window lists the places of the current session.",
      "A list of places may be saved and replayed later as a path through the books."]),
    ("Printing", "sends a book or some of its sections to a printer",
     ["Choose Print from the File menu; the checked sections, or the whole book, are printed.",
      "The output can also be written to a PostScript file."]),
    ("The configuration file", "names the directories the reader works in",
     ["DATA_DIR names the data directory; BOOK_DBASE lists collection directories, separated by semicolons.",
      "PRIVATE_DIR and PUBLIC_DIR name the directories of your own and of shared annotations.",
      "Values may refer to environment variables as $NAME."]),
]


GUIDE_NOTES = [
    "The same command works in every view of a book.",
    "Most commands are also found on the button bar below the menus.",
    "The keyboard shortcut of a command stands beside its menu entry.",
    "The reader remembers the setting in your preference file for the next session.",
    "When a step cannot be done, the window says why in a message box.",
    "Nothing in the book itself changes; the book files are only read.",
    "A second window onto the same book keeps its own place and settings.",
    "The status line at the bottom of the window names the section you are in.",
    "Large books open as quickly as small ones, since only the visible part is laid out.",
    "The Help menu opens this guide at the page that describes the current window.",
    "Closing the last window of a book closes the book.",
    "A book that is already open is raised instead of opened a second time.",
    "The table of contents follows the text: the entry of the visible section is marked.",
    "Words are found whatever their case, and accents may be ignored.",
    "Each collection directory named in the configuration file appears in the library window.",
    "The busy cursor shows while the reader works; the window stays responsive.",
    "Your annotations are stored apart from the books, so a new edition of a book keeps them.",
    "Printing uses the same layout as the screen, with its own fonts and margins.",
    "The history window can replay the places of a session one after another.",
    "Exported text keeps the order of the book, one section after another.",
]

TRY_IT = [
    "find the word lamp in it",
    "follow a link into the reference",
    "open the figure of the side panel",
    "print the chapter on calibration to a file",
    "set a bookmark on the safety chapter",
    "look at the tables in the technical data",
    "open the note of the quick tour",
]


def guide():
    wr = Writer("guide", 43)
    wr.w(DOCTYPE + ">\n<book id=guide>\n<title>Reading Books with orvex</title>\n<subtitle>A user's guide</subtitle>\n")
    wr.w("<section id=guide-intro><title>About orvex</title>\n")
    para(wr, "orvex is a reader for books written in SGML. It shows a book with its table of contents, "
         "finds words in it, follows links, shows figures, keeps your annotations and prints.",
         "This guide describes each part of the reader in turn. The sample collection that comes with it "
         "holds the <link book=manual target=ch-1>T-40 manual</link> to practise on.")
    wr.w("</section>\n")
    for i, (title, does, steps) in enumerate(GUIDE, 1):
        wr.w("<section id=guide-%d><title>%s</title>\n" % (i, title))
        para(wr, "%s %s." % (title.replace("The ", "the ", 1).capitalize(), does),
             "The steps below show the common tasks.")
        wr.w("<list type=number>\n")
        for s in steps:
            wr.w("<item><para>%s</para></item>\n" % s)
        wr.w("</list>\n")
        for k, s in enumerate(steps, 1):
            wr.w("<section id=guide-%d-%d><title>%s</title>\n" % (i, k, s.split(",")[0].rstrip(".")))
            notes = wr.rnd.sample(GUIDE_NOTES, 11)
            para(wr, s, notes[0], notes[1])
            for j in range(3):
                para(wr, *notes[2 + 3 * j:5 + 3 * j])
            para(wr, "Try it on the sample collection: open the %s and %s." % (
                wr.pick(["T-40 manual", "T-40 reference", "application notes", "T-40 library"]),
                wr.pick(TRY_IT)))
            wr.w("</section>\n")
        wr.w("</section>\n")
    wr.w("</book>\n")
    return wr


# ---------------------------------------------------------------- DVI

def dvi(text):
    """A one-page DVI file setting text in cmr10 (for the equation view)."""
    num, den, mag = 25400000, 473628672, 1000
    out = bytearray()
    out += bytes([247, 2]) + struct.pack(">III", num, den, mag) + bytes([0])
    bop = len(out)
    out += bytes([139]) + struct.pack(">10i", *([1] + [0] * 9)) + struct.pack(">i", -1)
    fontdef = bytes([243, 0]) + struct.pack(">III", 0, 655360, 655360) + bytes([0, 5]) + b"cmr10"
    out += fontdef + bytes([171])
    out += bytes([160]) + struct.pack(">i", 655360 * 3)  # down4: the baseline
    for ch in text.encode("ascii"):
        if ch == 32:
            out += bytes([146]) + struct.pack(">i", 218453)  # right4: a third of an em
        else:
            out += bytes([ch])  # set_char
    out += bytes([140])
    post = len(out)
    out += bytes([248]) + struct.pack(">i", bop) + struct.pack(">III", num, den, mag)
    out += struct.pack(">ii", 655360 * 4, 655360 * 40) + struct.pack(">HH", 1, 1)
    out += fontdef + bytes([249]) + struct.pack(">i", post) + bytes([2])
    out += bytes([223]) * (4 + (4 - (len(out) + 4) % 4) % 4)
    return bytes(out)


def main():
    os.makedirs(OUT, exist_ok=True)
    sizes = {}
    for maker in (manual, reference, notes, guide):
        wr = maker()
        data = wr.text()
        with open(os.path.join(OUT, wr.name + ".sgm"), "w", encoding="latin-1", newline="\n") as f:
            f.write(data)
        sizes[wr.name] = len(data)
    with open(os.path.join(OUT, "signal.dvi"), "wb") as f:
        f.write(dvi("S = (R - D) / (W - D)"))
    with open(os.path.join(OUT, "noise.dvi"), "wb") as f:
        f.write(dvi("s = s / sqrt N"))
    with open(os.path.join(OUT, "quicktour.txt"), "w") as f:
        f.write("Quick tour of the T-40\n\nPower key: hold for two seconds.\n"
                "Trigger: starts a reading.\nMenu key: opens the settings.\n")
    with open(os.path.join(OUT, "t40.vdd"), "w") as f:
        f.write("<!-- The T-40 library: the manual and the reference as one book. -->\n"
                "<VDOC>\n<SUBDOC name=manual>\n<SUBDOC name=reference>\n</VDOC>\n")
    for name in sorted(sizes):
        print("%s %d" % (name, sizes[name]))


main()
