<?xml version="1.0" encoding="UTF-8"?>
<!-- Test report of a JX 6105a test document (QVOXDoc). XSLT 1.0. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes"/>

  <xsl:template match="/">
    <html>
      <head>
        <title>Test Report <xsl:value-of select="QVOXDoc/@Name"/></title>
        <style type="text/css">
          body { font-family: Arial, Helvetica, sans-serif; font-size: 10pt; color: #000; }
          h1 { font-size: 16pt; color: #003366; margin: 4px 0; }
          h2 { font-size: 12pt; color: #003366; border-bottom: 1px solid #003366; margin-top: 14px; }
          h3 { font-size: 10pt; color: #003366; }
          table { border-collapse: collapse; }
          table.grid td, table.grid th { border: 1px solid #999; padding: 2px 5px; }
          table.grid th { background: #dde6ee; }
          table.values td { padding: 1px 10px 1px 0; }
          td.caption { font-weight: bold; }
        </style>
      </head>
      <body>
        <xsl:apply-templates select="QVOXDoc"/>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="QVOXDoc">
    <table width="100%">
      <tr>
        <td><img src="company.jpg" alt="company logo"/></td>
        <td align="right">
          <h1>Test Report</h1>
          <div><xsl:value-of select="@Name"/></div>
        </td>
      </tr>
    </table>
    <xsl:apply-templates select="DUTGeneral"/>
    <xsl:apply-templates select="DUTTrafoData"/>
    <xsl:apply-templates select="JX"/>
    <xsl:apply-templates select="TTR"/>
    <xsl:apply-templates select="XML6116"/>
  </xsl:template>

  <!-- A text stored on one line (tab, line feed, carriage return and
       backslash as \t, \n, \r and \\): line feeds become line breaks; a
       backslash before any other character stays as it is. -->
  <xsl:template name="unescape">
    <xsl:param name="text"/>
    <xsl:choose>
      <xsl:when test="contains($text, '\')">
        <xsl:value-of select="substring-before($text, '\')"/>
        <xsl:variable name="rest" select="substring-after($text, '\')"/>
        <xsl:variable name="c" select="substring($rest, 1, 1)"/>
        <xsl:choose>
          <xsl:when test="$c = 'n'"><br/></xsl:when>
          <xsl:when test="$c = 'r'"/>
          <xsl:when test="$c = 't'"><xsl:text>&#9;</xsl:text></xsl:when>
          <xsl:when test="$c = '\'"><xsl:text>\</xsl:text></xsl:when>
          <xsl:when test="$c = ''"/>
          <xsl:otherwise><xsl:value-of select="concat('\', $c)"/></xsl:otherwise>
        </xsl:choose>
        <xsl:call-template name="unescape"><xsl:with-param name="text" select="substring($rest, 2)"/></xsl:call-template>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="$text"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- One caption/value line for a child element carrying Value (and Text). -->
  <xsl:template name="value-row">
    <xsl:param name="caption"/>
    <xsl:param name="node"/>
    <xsl:if test="$node and (string($node/@Value) != '' or string($node/@Text) != '')">
      <tr>
        <td class="caption"><xsl:value-of select="$caption"/></td>
        <td>
          <xsl:choose>
            <xsl:when test="string($node/@Text) != ''"><xsl:value-of select="$node/@Text"/></xsl:when>
            <xsl:otherwise>
              <xsl:call-template name="unescape"><xsl:with-param name="text" select="string($node/@Value)"/></xsl:call-template>
            </xsl:otherwise>
          </xsl:choose>
        </td>
      </tr>
    </xsl:if>
  </xsl:template>

  <xsl:template match="DUTGeneral">
    <h2>Test Object</h2>
    <table class="values">
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Class</xsl:with-param><xsl:with-param name="node" select="Class"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Type</xsl:with-param><xsl:with-param name="node" select="Type"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Description</xsl:with-param><xsl:with-param name="node" select="Description"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">User</xsl:with-param><xsl:with-param name="node" select="User"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Manufacturer</xsl:with-param><xsl:with-param name="node" select="Manufacturer"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Location</xsl:with-param><xsl:with-param name="node" select="Location"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Serial No.</xsl:with-param><xsl:with-param name="node" select="SerialNo"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Inventory No.</xsl:with-param><xsl:with-param name="node" select="InventoryNo"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Built</xsl:with-param><xsl:with-param name="node" select="Built"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Operator</xsl:with-param><xsl:with-param name="node" select="Operator"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Supervisor</xsl:with-param><xsl:with-param name="node" select="Supervisor"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Job</xsl:with-param><xsl:with-param name="node" select="Job"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Notes</xsl:with-param><xsl:with-param name="node" select="Notes"/></xsl:call-template>
    </table>
    <xsl:if test="AuxTitleList/@*[string(.) != '']">
      <h3><xsl:value-of select="AuxiliaryTitle/@Value"/></h3>
      <table class="values">
        <xsl:for-each select="AuxTitleList/@*">
          <xsl:variable name="slot" select="name()"/>
          <xsl:if test="string(.) != ''">
            <tr>
              <td class="caption"><xsl:value-of select="."/></td>
              <td><xsl:value-of select="../../AuxTextList/@*[name() = $slot]"/></td>
            </tr>
          </xsl:if>
        </xsl:for-each>
      </table>
    </xsl:if>
  </xsl:template>

  <xsl:template match="DUTTrafoData">
    <xsl:if test="Winding">
      <h2>Transformer Data</h2>
      <table class="grid">
        <tr><th>Winding</th><th>Power</th><th>Voltage</th><th>Current</th><th>Connection</th><th>Vector group</th></tr>
        <xsl:for-each select="Winding">
          <tr>
            <td><xsl:value-of select="@Name"/></td>
            <td><xsl:value-of select="NominalPower/@Value"/></td>
            <td><xsl:value-of select="NominalVoltage/@Value"/></td>
            <td><xsl:value-of select="NominalCurrent/@Value"/></td>
            <td><xsl:value-of select="Configuration/@ValueStr"/></td>
            <td><xsl:value-of select="VectorGroup/@Value"/></td>
          </tr>
        </xsl:for-each>
      </table>
    </xsl:if>
  </xsl:template>

  <xsl:template match="JX">
    <xsl:variable name="setup" select="Setup | JXSetup"/>
    <h2>Test Conditions</h2>
    <table class="values">
      <xsl:if test="string(@Name) != ''"><tr><td class="caption">Test</td><td><xsl:value-of select="@Name"/></td></tr></xsl:if>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Instrument serial no.</xsl:with-param><xsl:with-param name="node" select="$setup/SerialNr"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Calibration date</xsl:with-param><xsl:with-param name="node" select="$setup/CalibrationDate"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Software version</xsl:with-param><xsl:with-param name="node" select="$setup/SWVersion"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Max. AC voltage</xsl:with-param><xsl:with-param name="node" select="$setup/MaxACVoltage"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Standard capacitor</xsl:with-param><xsl:with-param name="node" select="$setup/StandardCapacitor"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Standard capacitance</xsl:with-param><xsl:with-param name="node" select="$setup/StandardCapacitorValue"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Standard tan delta</xsl:with-param><xsl:with-param name="node" select="$setup/StandardCapacitorTanD"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Insulation</xsl:with-param><xsl:with-param name="node" select="$setup/InsulationDefinition"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Insulation temperature</xsl:with-param><xsl:with-param name="node" select="$setup/InsulationTemp"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Ambient temperature</xsl:with-param><xsl:with-param name="node" select="$setup/AmbientTemp"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Relative humidity</xsl:with-param><xsl:with-param name="node" select="$setup/RelHumidity"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Temperature correction</xsl:with-param><xsl:with-param name="node" select="$setup/TempCorrection"/></xsl:call-template>
    </table>
    <xsl:for-each select="(Sequence | TJXSequence)[1]">
      <h2>Test Sequence</h2>
      <!-- The description and the instruction cells are stored escaped. -->
      <xsl:apply-templates select="(TGrid | Grid)[1]"><xsl:with-param name="escaped" select="'|C001|C012|'"/></xsl:apply-templates>
      <xsl:if test="(TGrid | Grid)[1]/R/Limit">
        <h3>Limits</h3>
        <table class="grid">
          <tr><th>Step</th><th>Connection</th><th>Value</th><th>Nominal</th><th>PASS</th><th>ATTENTION</th></tr>
          <xsl:for-each select="(TGrid | Grid)[1]/R">
            <xsl:variable name="step" select="position()"/>
            <xsl:for-each select="Limit">
              <xsl:variable name="unit"><xsl:if test="@IsRel = '1'"> %</xsl:if></xsl:variable>
              <tr>
                <td><xsl:value-of select="$step"/></td>
                <td><xsl:value-of select="@Connection"/></td>
                <td><xsl:value-of select="@MeasItem"/></td>
                <td><xsl:value-of select="@Value"/></td>
                <td><xsl:if test="string(@Att_MinTol) != ''"><xsl:value-of select="concat(@Att_MinTol, ' .. ', @Att_MaxTol, $unit)"/></xsl:if></td>
                <td><xsl:if test="string(@Fail_MinTol) != ''"><xsl:value-of select="concat(@Fail_MinTol, ' .. ', @Fail_MaxTol, $unit)"/></xsl:if></td>
              </tr>
            </xsl:for-each>
          </xsl:for-each>
        </table>
      </xsl:if>
    </xsl:for-each>
    <xsl:for-each select="(MeasData | TJXMeasData)[1]">
      <h2>Measurements</h2>
      <xsl:apply-templates select="(TGrid | Grid)[1]"/>
    </xsl:for-each>
    <!-- Pictures are files beside the document; nothing is fetched from a network. -->
    <xsl:variable name="pictures" select="$setup/JPEGFiles[string(@Value) != '' and not(contains(@Value, '://'))]"/>
    <xsl:if test="$pictures">
      <h2>Diagrams</h2>
      <xsl:for-each select="$pictures">
        <h3><xsl:value-of select="@Title"/></h3>
        <img src="{@Value}" alt="{@Title}"/>
      </xsl:for-each>
    </xsl:if>
  </xsl:template>

  <xsl:template match="TTR">
    <h2>Turns Ratio Test</h2>
    <table class="values">
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Test voltage</xsl:with-param><xsl:with-param name="node" select="Setup/ActTestVoltage"/></xsl:call-template>
      <xsl:if test="string(Setup/Standard/@ValueStr) != ''"><tr><td class="caption">Standard</td><td><xsl:value-of select="Setup/Standard/@ValueStr"/></td></tr></xsl:if>
    </table>
    <xsl:apply-templates select="Measurement/Grid"/>
  </xsl:template>

  <xsl:template match="XML6116">
    <h2>Liquid Resistivity Test</h2>
    <table class="values">
      <xsl:call-template name="value-row"><xsl:with-param name="caption">DC voltage</xsl:with-param><xsl:with-param name="node" select="DCResistivity/Setup/DCVoltage"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">HV on time</xsl:with-param><xsl:with-param name="node" select="DCResistivity/Setup/HVOnTime"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">DC resistivity</xsl:with-param><xsl:with-param name="node" select="DCResistivity/MeasData/DCResistivity"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Electrical stress</xsl:with-param><xsl:with-param name="node" select="DCResistivity/MeasData/ElectricalStress"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Material</xsl:with-param><xsl:with-param name="node" select="DUTInsulation/Material"/></xsl:call-template>
      <xsl:call-template name="value-row"><xsl:with-param name="caption">Taken by</xsl:with-param><xsl:with-param name="node" select="DUTInsulation/TakenBy"/></xsl:call-template>
    </table>
    <xsl:apply-templates select="DCResistivity/MeasData/Grid"/>
  </xsl:template>

  <!-- A stored table: header row from Headers, one line per R row; hidden
       columns (VisibleCols "0") are left out. -->
  <xsl:template match="Grid | TGrid">
    <xsl:param name="escaped" select="''"/>
    <xsl:variable name="vis" select="string(VisibleCols/@Value)"/>
    <table class="grid">
      <tr>
        <xsl:for-each select="Headers/@*">
          <xsl:if test="substring($vis, position(), 1) != '0'">
            <th><xsl:value-of select="."/></th>
          </xsl:if>
        </xsl:for-each>
      </tr>
      <xsl:for-each select="R">
        <tr>
          <xsl:for-each select="@*[starts-with(name(), 'C')]">
            <xsl:if test="substring($vis, position(), 1) != '0'">
              <td>
                <xsl:choose>
                  <xsl:when test="contains($escaped, concat('|', name(), '|'))">
                    <xsl:call-template name="unescape"><xsl:with-param name="text" select="string(.)"/></xsl:call-template>
                  </xsl:when>
                  <xsl:otherwise><xsl:value-of select="."/></xsl:otherwise>
                </xsl:choose>
              </td>
            </xsl:if>
          </xsl:for-each>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:template>
</xsl:stylesheet>
