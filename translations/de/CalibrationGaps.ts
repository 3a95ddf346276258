<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CalibrationGaps</name>
    <message>
        <source>Darks</source>
        <translation>Darks</translation>
    </message>
    <message>
        <source>Bias</source>
        <translation>Bias</translation>
    </message>
    <message>
        <source>Flats</source>
        <translation>Flats</translation>
    </message>
    <message>
        <source>Dark flats</source>
        <translation>Dark-Flats</translation>
    </message>
    <message>
        <source>Set to shoot</source>
        <translation>Aufzunehmender Satz</translation>
    </message>
    <message>
        <source>Nights</source>
        <translation>Nächte</translation>
    </message>
    <message>
        <source>Lights</source>
        <translation>Lights</translation>
    </message>
    <message>
        <source>Stackable once shot</source>
        <translation>Stackbar, sobald aufgenommen</translation>
    </message>
    <message>
        <source>Measured sky</source>
        <translation>Gemessener Himmel</translation>
    </message>
    <message>
        <source>gain {gain}</source>
        <translation>Gain {gain}</translation>
    </message>
    <message>
        <source>{duration} from {state} to measured sky</source>
        <translation>{duration} von {state} zu gemessenem Himmel</translation>
    </message>
    <message>
        <source>Calibration still to shoot</source>
        <translation>Noch aufzunehmende Kalibrierung</translation>
    </message>
    <message>
        <source>Nothing to shoot: every usable light of this camera has its calibration, and the sky measurement misses no dark.</source>
        <translation>Nichts aufzunehmen: Jedes verwendbare Light dieser Kamera hat seine Kalibrierung, und der Himmelsmessung fehlt kein Dark.</translation>
    </message>
    <message>
        <source>The measured-sky figures come from the sky measurement of {time}.</source>
        <translation>Die Zahlen zum gemessenen Himmel stammen aus der Himmelsmessung vom {time}.</translation>
    </message>
    <message>
        <source>The sky has not been measured yet, so no dark is listed for it: measure the frames to add the darks the measured sky is missing.</source>
        <translation>Der Himmel wurde noch nicht gemessen, daher ist für ihn kein Dark aufgeführt: Vermessen Sie die Aufnahmen, um die Darks zu ergänzen, die dem gemessenen Himmel fehlen.</translation>
    </message>
    <message>
        <source>{duration} of usable exposure of this camera cannot be stacked until these sets are shot.</source>
        <translation>{duration} verwendbare Belichtung dieser Kamera lassen sich erst stacken, wenn diese Sätze aufgenommen sind.</translation>
    </message>
    <message>
        <source>Every usable exposure of this camera can be stacked.</source>
        <translation>Jede verwendbare Belichtung dieser Kamera lässt sich stacken.</translation>
    </message>
</context>
</TS>
