<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>SiteEstimatesPanel</name>
    <message>
        <source>Site</source>
        <translation>Standort</translation>
    </message>
    <message>
        <source>Frames of</source>
        <translation>Aufnahmen von</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>Kanal</translation>
    </message>
    <message>
        <source>Zenith at most</source>
        <translation>Zenit höchstens</translation>
    </message>
    <message>
        <source>{mag} mag/arcsec²</source>
        <translation>{mag} mag/arcsec²</translation>
    </message>
    <message>
        <source>Channels agree within</source>
        <translation>Kanäle stimmen überein auf</translation>
    </message>
    <message>
        <source>{mag} mag</source>
        <translation>{mag} mag</translation>
    </message>
    <message>
        <source>Frames</source>
        <translation>Aufnahmen</translation>
    </message>
    <message>
        <source>Nights</source>
        <translation>Nächte</translation>
    </message>
    <message>
        <source>Caveat</source>
        <translation>Vorbehalt</translation>
    </message>
    <message>
        <source>Sky estimates from measured frames</source>
        <translation>Himmelsschätzungen aus vermessenen Aufnahmen</translation>
    </message>
    <message>
        <source>The zenith brightness the sky measurement's fit implies at each site: an upper bound of how dark the site is, never a measurement of it. A site's sky quality above is what the assessment uses.</source>
        <translation>Die Zenithelligkeit, die der Fit der Himmelsmessung für jeden Standort ergibt: eine Obergrenze dafür, wie dunkel der Standort ist, nie eine Messung davon. Die Himmelsqualität eines Standorts oben ist das, was die Bewertung verwendet.</translation>
    </message>
    <message>
        <source>No estimate yet: it needs a group of lights whose sky could be calibrated against the moon.</source>
        <translation>Noch keine Schätzung: Dafür braucht es eine Gruppe von Lights, deren Himmel sich am Mond kalibrieren ließ.</translation>
    </message>
    <message>
        <source>The sky has not been measured yet. Measure frames (in Calibration, a project's Analysis tab or Data hygiene) reads every light once and fits its sky.</source>
        <translation>Der Himmel wurde noch nicht gemessen. „Aufnahmen vermessen“ (in Kalibrierung, im Analyse-Reiter eines Projekts oder in Datenhygiene) liest jedes Light einmal und passt seinen Himmel an.</translation>
    </message>
    <message numerus="yes">
        <source>measured sky for {lights} of %n lights</source>
        <translation>
            <numerusform>gemessener Himmel für {lights} von %n Light</numerusform>
            <numerusform>gemessener Himmel für {lights} von %n Lights</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>From the sky measurement of {time}: {calibrated} of %n groups calibrated, {sky}.</source>
        <translation>
            <numerusform>Aus der Himmelsmessung vom {time}: {calibrated} von %n Gruppe kalibriert, {sky}.</numerusform>
            <numerusform>Aus der Himmelsmessung vom {time}: {calibrated} von %n Gruppen kalibriert, {sky}.</numerusform>
        </translation>
    </message>
</context>
</TS>
