object frmLegacy: TfrmLegacy
  Left = 0
  Top = 0
  Caption = 'Legacy'
  ClientHeight = 200
  ClientWidth = 300
end
