<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en">
<context>
    <name>NightReviewPanel</name>
    <message numerus="yes">
        <source>%n captured subframes have no TALIX verdict yet.</source>
        <translation>
            <numerusform>%n captured subframe has no TALIX verdict yet.</numerusform>
            <numerusform>%n captured subframes have no TALIX verdict yet.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n of {total} subframes have a stored verdict.</source>
        <translation>
            <numerusform>%n of {total} subframes has a stored verdict.</numerusform>
            <numerusform>%n of {total} subframes have a stored verdict.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>All %n captured subframes have a stored verdict.</source>
        <translation>
            <numerusform>The %n captured subframe has a stored verdict.</numerusform>
            <numerusform>All %n captured subframes have a stored verdict.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{assessed} of %n subs</source>
        <translation>
            <numerusform>{assessed} of %n sub</numerusform>
            <numerusform>{assessed} of %n subs</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n subs · {duration} · preliminary</source>
        <translation>
            <numerusform>%n sub · {duration} · preliminary</numerusform>
            <numerusform>%n subs · {duration} · preliminary</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n subs · {duration}</source>
        <translation>
            <numerusform>%n sub · {duration}</numerusform>
            <numerusform>%n subs · {duration}</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{usable} of %n assessed subframes suitable for this line</source>
        <translation>
            <numerusform>{usable} of %n assessed subframe suitable for this line</numerusform>
            <numerusform>{usable} of %n assessed subframes suitable for this line</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Analysis pending · %n captured subs</source>
        <translation>
            <numerusform>Analysis pending · %n captured sub</numerusform>
            <numerusform>Analysis pending · %n captured subs</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The result is preliminary because %n subframes are still pending.</source>
        <translation>
            <numerusform>The result is preliminary because %n subframe is still pending.</numerusform>
            <numerusform>The result is preliminary because %n subframes are still pending.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>{line} ({filter}): measured {measured} · model {model} mag/arcsec² over %n subframes</source>
        <translation>
            <numerusform>{line} ({filter}): measured {measured} · model {model} mag/arcsec² over %n subframe</numerusform>
            <numerusform>{line} ({filter}): measured {measured} · model {model} mag/arcsec² over %n subframes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n measured subframes have no measured sky</source>
        <translation>
            <numerusform>%n measured subframe has no measured sky</numerusform>
            <numerusform>%n measured subframes have no measured sky</numerusform>
        </translation>
    </message>
</context>
</TS>
