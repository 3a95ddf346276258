<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>CalibrationChecks</name>
    <message>
        <source>Darks</source>
        <translation>Darks</translation>
    </message>
    <message>
        <source>Bias</source>
        <translation>Bias</translation>
    </message>
    <message>
        <source>Dark flats</source>
        <translation>Dark-Flats</translation>
    </message>
    <message>
        <source>Flats</source>
        <translation>Flats</translation>
    </message>
    <message>
        <source>gain {gain}</source>
        <translation>Gain {gain}</translation>
    </message>
    <message>
        <source>{day} {from} to {to} UTC</source>
        <translation>{day} {from} bis {to} UTC</translation>
    </message>
    <message>
        <source>{from} to {to} UTC</source>
        <translation>{from} bis {to} UTC</translation>
    </message>
    <message>
        <source>{label} — {level} ADU from {frames}</source>
        <translation>{label} — {level} ADU aus {frames}</translation>
    </message>
    <message>
        <source>, taken {taken}</source>
        <translation>, aufgenommen {taken}</translation>
    </message>
    <message>
        <source>brighter than its own {exposure} series ({level} against {other} ADU), and dark current cannot be negative</source>
        <translation>heller als die eigene {exposure}-Serie ({level} gegenüber {other} ADU), und Dunkelstrom kann nicht negativ sein</translation>
    </message>
    <message>
        <source>scatters {spread}% of its own level, against {typical}% across the rest of this sensor&apos;s calibration - a dark is the most repeatable frame a camera takes, so something reached the sensor</source>
        <translation>streut um {spread} % des eigenen Niveaus, gegenüber {typical} % in der übrigen Kalibrierung dieses Sensors - ein Dark ist die am besten wiederholbare Aufnahme einer Kamera, also hat etwas den Sensor erreicht</translation>
    </message>
</context>
</TS>
