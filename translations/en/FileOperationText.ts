<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en">
<context>
    <name>FileOperationText</name>
    <message numerus="yes">
        <source>%n files moved. Recorded in {name}.</source>
        <translation>
            <numerusform>%n file moved. Recorded in {name}.</numerusform>
            <numerusform>%n files moved. Recorded in {name}.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n frames moved, but not every companion file with them; {name} names each one.</source>
        <translation>
            <numerusform>%n frame moved, but not every companion file with it; {name} names each one.</numerusform>
            <numerusform>%n frames moved, but not every companion file with them; {name} names each one.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The run was interrupted before it finished its plan: %n files were not moved and are still where they were. Plan the task again to continue.</source>
        <translation>
            <numerusform>The run was interrupted before it finished its plan: %n file was not moved and is still where it was. Plan the task again to continue.</numerusform>
            <numerusform>The run was interrupted before it finished its plan: %n files were not moved and are still where they were. Plan the task again to continue.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files still need a decision: 'Check unfinished runs' shows where they are and what to do.</source>
        <translation>
            <numerusform>%n file still needs a decision: 'Check unfinished runs' shows where it is and what to do.</numerusform>
            <numerusform>%n files still need a decision: 'Check unfinished runs' shows where they are and what to do.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The catalogue could not be updated for %n moved files; CORVANE brings it in line when it can (at start and before the next run).</source>
        <translation>
            <numerusform>The catalogue could not be updated for %n moved file; CORVANE brings it in line when it can (at start and before the next run).</numerusform>
            <numerusform>The catalogue could not be updated for %n moved files; CORVANE brings it in line when it can (at start and before the next run).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files that an interrupted run had already moved were found and recorded; the catalogue now points to them.</source>
        <translation>
            <numerusform>%n file that an interrupted run had already moved was found and recorded; the catalogue now points to it.</numerusform>
            <numerusform>%n files that an interrupted run had already moved were found and recorded; the catalogue now points to them.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files that an interrupted run had not yet moved were confirmed in place.</source>
        <translation>
            <numerusform>%n file that an interrupted run had not yet moved was confirmed in place.</numerusform>
            <numerusform>%n files that an interrupted run had not yet moved were confirmed in place.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files that an interrupted run had planned were never moved; they are still where they were.</source>
        <translation>
            <numerusform>%n file that an interrupted run had planned was never moved; it is still where it was.</numerusform>
            <numerusform>%n files that an interrupted run had planned were never moved; they are still where they were.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files that an interrupted stacking output had already written were found and recorded with that output.</source>
        <translation>
            <numerusform>%n file that an interrupted stacking output had already written was found and recorded with that output.</numerusform>
            <numerusform>%n files that an interrupted stacking output had already written were found and recorded with that output.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files that an interrupted stacking output had written could not be recorded and were removed again.</source>
        <translation>
            <numerusform>%n file that an interrupted stacking output had written could not be recorded and was removed again.</numerusform>
            <numerusform>%n files that an interrupted stacking output had written could not be recorded and were removed again.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files of an interrupted stacking output were not written; check the output again to write them.</source>
        <translation>
            <numerusform>%n file of an interrupted stacking output was not written; check the output again to write it.</numerusform>
            <numerusform>%n files of an interrupted stacking output were not written; check the output again to write them.</numerusform>
        </translation>
    </message>
</context>
</TS>
